# The peer comparison: Pipetask (libpipetask.so through dlopen, and the core's script object
# for compiles) against Lua 5.4 on the same workloads. Needs liblua5.4-dev (scripts/setup).
find_library(PT_PEER_LUA_LIBRARY NAMES lua5.4)
find_path(PT_PEER_LUA_INCLUDE NAMES lua.h PATH_SUFFIXES lua5.4)
if(NOT PT_PEER_LUA_LIBRARY OR NOT PT_PEER_LUA_INCLUDE)
  message(STATUS "Lua 5.4 not found: pipetask_peer_bench is not built (install liblua5.4-dev)")
  return()
endif()

# The script texts are compiled in, so the driver runs from anywhere.
set(PT_PEER_SCRIPTS)
foreach(name w1_passthrough w2_transform w3_fib w3_loop w3_string)
  set(exts pas lua)
  if(name MATCHES "^w3_")
    list(APPEND exts cpp js vb)
  endif()
  foreach(ext ${exts})
    pt_embed_text(gen peer_${name}_${ext} ${CMAKE_CURRENT_LIST_DIR}/${name}.${ext})
    list(APPEND PT_PEER_SCRIPTS ${gen})
  endforeach()
endforeach()

find_package(Threads REQUIRED)
add_executable(pipetask_peer_bench
  ${CMAKE_CURRENT_LIST_DIR}/peer_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LuaModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PeerWorkloads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlainRows.cpp
  ${PT_PEER_SCRIPTS})
target_include_directories(pipetask_peer_bench PRIVATE ${PT_PEER_LUA_INCLUDE})
target_link_libraries(pipetask_peer_bench PRIVATE pipetask_core
  ${PT_PEER_LUA_LIBRARY} Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(pipetask_peer_bench PRIVATE PT_PLUGIN_PATH="$<TARGET_FILE:pipetask>")
add_dependencies(pipetask_peer_bench pipetask)
set_target_properties(pipetask_peer_bench PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/peer)
