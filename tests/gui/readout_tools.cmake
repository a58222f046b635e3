# The readout tools are checked against astropy (the system's python3).
target_compile_definitions(readout_tools_test PRIVATE
  VV_SYSTEM_PYTHON="${VESKAVUE_SYSTEM_PYTHON}"
  VV_READOUT_CHECK="${CMAKE_CURRENT_LIST_DIR}/readout_check.py")
