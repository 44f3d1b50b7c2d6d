# The tests of the built-in control kinds (included from the GUI library's folder).
mw_test(gui_position_geometry_tests ${CMAKE_CURRENT_LIST_DIR}/PositionGeometryTest.cpp LIBS qvgui_static)
