# The options dialog with real widgets: one program linked with Qt (to reach the widgets
# inside the modal loop) and the host's boundary code (to drive libpipetask.so through its
# exports). Registered twice: on an Xvfb server the test starts, and on Qt's offscreen
# platform for the screenshots (build/screenshots/).
find_package(Qt6 COMPONENTS Widgets Test QUIET)
if(PT_HAVE_UI AND TARGET Qt6::Test AND TARGET pipetask AND TARGET pipetask_host_io)
  add_executable(pipetask_ui_tests ${CMAKE_CURRENT_LIST_DIR}/OptionsDialogXvfb.cpp)
  target_link_libraries(pipetask_ui_tests PRIVATE pipetask_host_io Qt6::Widgets Qt6::Test
                        ${PT_QSCINTILLA_LIB} GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
  target_compile_definitions(pipetask_ui_tests PRIVATE
    PT_UI_LIBRARY="$<TARGET_FILE:pipetask_ui>"
    PT_PLUGIN_LIBRARY="$<TARGET_FILE:pipetask>"
    PT_SCREENSHOT_DIR="${PROJECT_BINARY_DIR}/screenshots")
  # The plug-in finds fSendData and friends in the executable, as in the host.
  set_target_properties(pipetask_ui_tests PROPERTIES ENABLE_EXPORTS ON)
  add_dependencies(pipetask_ui_tests pipetask pipetask_ui)
  add_test(NAME ui_dialog_xvfb COMMAND pipetask_ui_tests --gtest_filter=Xvfb.*)
  set_tests_properties(ui_dialog_xvfb PROPERTIES TIMEOUT 120
    ENVIRONMENT "PIPETASK_UI_LIBRARY=$<TARGET_FILE:pipetask_ui>;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
  add_test(NAME ui_dialog_screenshots COMMAND pipetask_ui_tests --gtest_filter=Screenshots.*)
  set_tests_properties(ui_dialog_screenshots PROPERTIES TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PIPETASK_UI_LIBRARY=$<TARGET_FILE:pipetask_ui>;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
endif()
