# Helpers shared by every folder of the tree.
find_program(MW_DLLTOOL NAMES i686-w64-mingw32-dlltool REQUIRED)

# The product's version, the one place that sets it: every program and library of the product carries it in its
# version resource (a.b.c.d, each at most 255, as the updater's version texts).
set(MW_PRODUCT_VERSION 2.0.0.0)

# mw_version_resource(TARGET FILE DESCRIPTION): gives TARGET, whose file is FILE, the product's version resource.
function(mw_version_resource target file description)
  string(REPLACE "." "," MW_VERSION_COMMAS ${MW_PRODUCT_VERSION})
  set(MW_VERSION_FILE ${file})
  set(MW_VERSION_DESCRIPTION ${description})
  if(file MATCHES "\\.exe$")
    set(MW_VERSION_FILETYPE VFT_APP)
  else()
    set(MW_VERSION_FILETYPE VFT_DLL)
  endif()
  set(rc ${CMAKE_BINARY_DIR}/versioninfo/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/VersionInfo.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# mw_test(NAME sources... LIBS libs...): one GoogleTest executable, run under Wine as one ctest entry
# (one Wine start per executable, not per case: each start costs time).
function(mw_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} mw_testmain mw_standins gtest)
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
  set(file ${name}.dll)
  if(D_SUFFIX)
    set_target_properties(${name} PROPERTIES SUFFIX ${D_SUFFIX})
    set(file ${name}${D_SUFFIX})
  endif()
  mw_version_resource(${name} ${file} "Marrowins module ${name}")
  target_link_libraries(${name} PRIVATE ${D_LIBS})
  target_link_options(${name} PRIVATE -Wl,--enable-stdcall-fixup -Wl,--kill-at)
endfunction()

# mw_link_ordinal_imports(PROGRAM MODULE): PROGRAM imports MODULE's exports by ordinal.
# The linker's own import library of a DLL linked with --kill-at names its stdcall functions without their
# argument size, so callers could not bind them. The program's import libraries are made from each DLL's .def
# instead (the one found among the DLL target's sources), which keeps the decorated names and the ordinals.
function(mw_link_ordinal_imports program module)
  get_target_property(sources ${module} SOURCES)
  get_target_property(sourceDir ${module} SOURCE_DIR)
  list(FILTER sources INCLUDE REGEX "\\.def$")
  list(GET sources 0 def)
  if(NOT IS_ABSOLUTE ${def})
    set(def ${sourceDir}/${def})
  endif()
  set(lib ${CMAKE_BINARY_DIR}/lib/lib${module}_ordinals.a)
  if(NOT TARGET ${module}_ordinals)
    add_custom_command(OUTPUT ${lib} COMMAND ${MW_DLLTOOL} -k -d ${def} -l ${lib} DEPENDS ${def} VERBATIM)
  endif()
  if(NOT TARGET ${module}_ordinals)
    add_custom_target(${module}_ordinals DEPENDS ${lib})
  endif()
  add_dependencies(${program} ${module}_ordinals ${module})
  target_link_libraries(${program} PRIVATE ${lib})
endfunction()

