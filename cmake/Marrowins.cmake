# Helpers shared by every folder of the tree.

# mw_test(NAME sources... LIBS libs...): one GoogleTest executable, run under Wine as one ctest entry
# (one Wine start per executable, not per case: each start costs time).
function(mw_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} mw_testmain gtest)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# mw_def_dll(NAME DEF sources... LIBS libs...): a deliverable DLL whose exports come only from its .def file.
function(mw_def_dll name def)
  cmake_parse_arguments(D "" "SUFFIX" "LIBS" ${ARGN})
  add_library(${name} SHARED ${D_UNPARSED_ARGUMENTS} ${def})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  if(D_SUFFIX)
    set_target_properties(${name} PROPERTIES SUFFIX ${D_SUFFIX})
  endif()
  target_link_libraries(${name} PRIVATE ${D_LIBS})
  target_link_options(${name} PRIVATE -Wl,--enable-stdcall-fixup -Wl,--kill-at)
endfunction()
