# The HiPS cut-out against reading its tiles.
target_link_libraries(hips_benchmark PRIVATE getdss getdss_core)
