# The extraction library against CFITSIO decompressing the same tiles.
target_link_libraries(getdss_benchmark PRIVATE getdss survey_plates)
