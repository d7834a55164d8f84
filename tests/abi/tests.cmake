# ABI tests: hosts written in C that dlopen the built libpipetask.so and drive its exports.
set(PT_ABI_DIR ${CMAKE_CURRENT_LIST_DIR})
find_package(Threads REQUIRED)

add_executable(pt_abi_tests ${PT_ABI_DIR}/abi_test.c ${PT_ABI_DIR}/test_host.c)
add_executable(pt_abi_stress ${PT_ABI_DIR}/stress_test.c ${PT_ABI_DIR}/test_host.c)
foreach(t pt_abi_tests pt_abi_stress)
  target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/include ${PT_ABI_DIR})
  target_link_libraries(${t} PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
  # The host exports fSendData, fSendString and fSendByte for the module to find with dlsym.
  set_target_properties(${t} PROPERTIES ENABLE_EXPORTS ON C_VISIBILITY_PRESET default)
  add_dependencies(${t} pipetask)
endforeach()

foreach(name identity record_check bad_lists instances buffer_protocol lists_both_ways commands
             packets log_delivery host_module wrong_order)
  add_test(NAME abi.${name} COMMAND pt_abi_tests $<TARGET_FILE:pipetask> ${name})
  # No display: the options dialog answers at once instead of opening on a desktop.
  set_tests_properties(abi.${name} PROPERTIES ENVIRONMENT "DISPLAY=;WAYLAND_DISPLAY=;QT_QPA_PLATFORM=")
endforeach()
add_test(NAME abi.stress COMMAND pt_abi_stress $<TARGET_FILE:pipetask>)
set_tests_properties(abi.stress PROPERTIES LABELS concurrency)

# The 32-bit layouts, checked by compiling the header for i386 with clang (syntax only, so
# no 32-bit libraries are needed; an empty gnu/stubs-32.h stands in for the missing
# multilib header).
find_program(PT_CLANG NAMES clang clang-14)
set(PT_MULTIARCH_INCLUDE /usr/include/x86_64-linux-gnu)
if(PT_CLANG AND EXISTS ${PT_MULTIARCH_INCLUDE})
  set(PT_I386_STUBS ${CMAKE_CURRENT_BINARY_DIR}/abi-i386)
  file(WRITE ${PT_I386_STUBS}/gnu/stubs-32.h "/* empty: the i386 layout check only parses headers */\n")
  set(PT_I386_FLAGS -target i386-linux-gnu -fsyntax-only -Wall -Wextra -Werror
      -I${PROJECT_SOURCE_DIR}/include -idirafter ${PT_I386_STUBS} -idirafter ${PT_MULTIARCH_INCLUDE})
  add_test(NAME abi.layout_i386_c COMMAND ${PT_CLANG} ${PT_I386_FLAGS} -std=c99 -pedantic
           ${PT_ABI_DIR}/layout_check.c)
  add_test(NAME abi.layout_i386_cxx COMMAND ${PT_CLANG} ${PT_I386_FLAGS} -x c++ -std=c++20
           ${PT_ABI_DIR}/layout_check.c)
endif()

# The declarations header stands alone: it compiles as C99 on its own and brings in neither
# <stdio.h> nor <sys/random.h> (the helpers header does).
add_library(pt_header_check OBJECT ${PT_ABI_DIR}/header_check.c)
target_include_directories(pt_header_check PRIVATE ${PROJECT_SOURCE_DIR}/include)
set_target_properties(pt_header_check PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
target_compile_options(pt_header_check PRIVATE -Wall -Wextra -pedantic -Werror)

# The host author's guide (docs/embedding.md) carries a complete host in its one ```c block:
# it is extracted, compiled and run against the plug-in, and its output checked.
set(PT_GUIDE ${PROJECT_SOURCE_DIR}/docs/embedding.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PT_GUIDE})
file(READ ${PT_GUIDE} pt_guide_text)
string(FIND "${pt_guide_text}" "```c\n" pt_guide_begin)
if(pt_guide_begin LESS 0)
  message(FATAL_ERROR "docs/embedding.md has no ```c block")
endif()
math(EXPR pt_guide_begin "${pt_guide_begin} + 5")
string(SUBSTRING "${pt_guide_text}" ${pt_guide_begin} -1 pt_guide_code)
string(FIND "${pt_guide_code}" "\n```" pt_guide_end)
math(EXPR pt_guide_end "${pt_guide_end} + 1")
string(SUBSTRING "${pt_guide_code}" 0 ${pt_guide_end} pt_guide_code)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/embedding_guide/minimal_host.c
     CONTENT "${pt_guide_code}")
add_executable(pt_minimal_host ${CMAKE_CURRENT_BINARY_DIR}/embedding_guide/minimal_host.c)
target_include_directories(pt_minimal_host PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(pt_minimal_host PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(pt_minimal_host PROPERTIES C_STANDARD 99 ENABLE_EXPORTS ON)
target_compile_options(pt_minimal_host PRIVATE -Wall -Wextra -Werror)
add_dependencies(pt_minimal_host pipetask)
add_test(NAME embedding_guide COMMAND pt_minimal_host $<TARGET_FILE:pipetask>)
set_tests_properties(embedding_guide PROPERTIES PASS_REGULAR_EXPRESSION
  "LOAD: 0\nlog: Pipetask\\. [^\n]+\nProcessData: 0\nrow: x=1 twice=2\nrow: x=3 twice=6\nevent: EVENT-TYPE=BIG x=3\npending log: 0 bytes\nUNLOAD: 0\n")
