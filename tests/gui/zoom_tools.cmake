# The zoom test checks the zoomed-out picture with numpy (the system's
# python3, where numpy is packaged).
target_compile_definitions(zoom_tools_test PRIVATE
  VV_SYSTEM_PYTHON="${VESKAVUE_SYSTEM_PYTHON}"
  VV_BOX_FILTER_CHECK="${CMAKE_CURRENT_LIST_DIR}/box_filter_check.py")
