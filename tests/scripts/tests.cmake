# Script tests: every file under tests/scripts/<language>/ is a program carrying its
# expectations in comments; one CTest case per file, all run by one driver. Files starting
# with "unit_" are units that other tests include, not tests of their own. Each file runs
# twice: as it is, and with PIPETASK_NO_FAST_PATHS set (script_general_*).
add_executable(pt_script_test ${CMAKE_CURRENT_LIST_DIR}/script_driver.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/../support/ScriptTestClasses.cpp)
target_link_libraries(pt_script_test PRIVATE pipetask_core)
target_include_directories(pt_script_test PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
foreach(lang_ext pascal:pas cpp:cpp js:js basic:vb)
  string(REPLACE ":" ";" pair ${lang_ext})
  list(GET pair 0 lang)
  list(GET pair 1 ext)
  file(GLOB scripts CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${lang}/*.${ext})
  foreach(script ${scripts})
    get_filename_component(name ${script} NAME_WE)
    if(NOT name MATCHES "^unit_")
      add_test(NAME script_${lang}_${name} COMMAND pt_script_test ${script})
      # Once more on the general paths only: the specialised ones must not change a result.
      add_test(NAME script_general_${lang}_${name} COMMAND pt_script_test ${script})
      set_tests_properties(script_general_${lang}_${name} PROPERTIES
        ENVIRONMENT PIPETASK_NO_FAST_PATHS=1 LABELS general_paths)
    endif()
  endforeach()
endforeach()
