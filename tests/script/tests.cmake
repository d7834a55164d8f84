# Script runtime checks outside the unit-test binary.
#
# The library adapter's compile-time checks: library/compile_checks/adapter_checks.cpp is
# compiled once per case (syntax only) and each refused table line must give its diagnostic.
set(PT_ADAPTER_CHECKS
  "0|"
  "1|another number of parameters"
  "2|has not the C\\+\\+ type its declared type calls for"
  "3|the routine's result has not the C\\+\\+ type"
  "4|type name the library adapter does not know"
  "5|integer default must be decimal"
  "6|integer default outside the parameter's range"
  "7|library prototypes are functions")
foreach(check ${PT_ADAPTER_CHECKS})
  string(REPLACE "|" ";" parts "${check}")
  list(GET parts 0 n)
  list(LENGTH parts len)
  add_test(NAME library_adapter_check_${n}
           COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -DPT_CASE=${n}
                   -I${PROJECT_SOURCE_DIR}/src -I${PROJECT_SOURCE_DIR}/include
                   ${CMAKE_CURRENT_LIST_DIR}/library/compile_checks/adapter_checks.cpp)
  if(len GREATER 1)
    list(GET parts 1 message)
    set_tests_properties(library_adapter_check_${n} PROPERTIES
                         PASS_REGULAR_EXPRESSION "${message}")
  endif()
endforeach()
