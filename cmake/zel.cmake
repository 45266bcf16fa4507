# Helpers shared by the project's CMake files.

# zel_glob(VAR dir...) collects the .cpp files of the given folders (relative to the
# current source folder), so that adding a source file needs no CMake edit.
function(zel_glob out)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# System code sees only the Win32 headers of the platform.
function(zel_system_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC zelwin)
endfunction()

# A command-line tool for people: build/bin/zel-<name>.
function(zel_tool name)
  add_executable(zel-${name} ${ARGN})
  target_link_libraries(zel-${name} PRIVATE zelwin zeltools)
  set_property(GLOBAL APPEND PROPERTY ZEL_TOOLS zel-${name})
endfunction()

# ---- DLLs, code signatures and resources ----

# The build's signing key pair: made once per build folder by zel-sign, kept in
# build*/keys/ (never committed). Every signed target depends on zel-keys.
set(ZEL_KEY_DIR ${CMAKE_BINARY_DIR}/keys)
set(ZEL_SIGNING_KEY ${ZEL_KEY_DIR}/signing.key)
set(ZEL_SIGNING_PUBLIC_KEY ${ZEL_KEY_DIR}/signing.pub)
# zel-sign as COMMAND makes it built first, without re-running keygen when it changes.
add_custom_command(OUTPUT ${ZEL_SIGNING_KEY} ${ZEL_SIGNING_PUBLIC_KEY}
  COMMAND zel-sign keygen ${ZEL_KEY_DIR}
  COMMENT "Making the build's signing key pair in ${ZEL_KEY_DIR}" VERBATIM)
add_custom_target(zel-keys DEPENDS ${ZEL_SIGNING_KEY} ${ZEL_SIGNING_PUBLIC_KEY})

# zel_sign(TARGET): signs the target's file with the build's key after every link. The
# signing step is added at the end of the calling folder's CMakeLists, so that it runs
# after every other post-build step (zel_resources), whatever the order of the calls.
function(zel_sign target)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _zel_sign_now [[${target}]])")
endfunction()

function(_zel_sign_now target)
  add_dependencies(${target} zel-keys)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND zel-sign sign --key ${ZEL_SIGNING_KEY} $<TARGET_FILE:${target}>
    COMMENT "Signing $<TARGET_FILE_NAME:${target}>" VERBATIM)
endfunction()

# zel_dll(NAME [OUTPUT_NAME] sources...): a DLL — an ELF shared object under its Windows
# file name, in build*/lib/ — linked to zelwin (PRIVATE) and signed. OUTPUT_NAME is the file
# name ("ZELSet.dll"); without an extension ".dll" is added ("zelres" gives zelres.dll).
# When the second argument is a source file (.c .cc .cpp .cxx), the file is NAME.dll.
# Internal calls bind inside the DLL (-Bsymbolic-functions), as a Windows DLL's do.
function(zel_dll name output_name)
  set(sources ${ARGN})
  get_filename_component(extension ${output_name} LAST_EXT)
  string(TOLOWER "${extension}" extension)
  if(extension MATCHES "^\\.(c|cc|cpp|cxx)$")
    list(PREPEND sources ${output_name})
    set(output_name ${name})
    set(extension "")
  endif()
  add_library(${name} SHARED ${sources})
  if(extension)
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME ${output_name})
  else()
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".dll" OUTPUT_NAME ${output_name})
  endif()
  target_link_libraries(${name} PRIVATE zelwin)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions)
  zel_sign(${name})
endfunction()

# zel_resources(TARGET source.rc): compiles the resource source with zel-rc and puts the
# result into the target's file as its ".zelrsrc" section after every link (before the
# signing step). A change of the source or of a file it names relinks the target.
function(zel_resources target source)
  get_filename_component(source ${source} ABSOLUTE)
  set(blob ${CMAKE_CURRENT_BINARY_DIR}/${target}.zelrsrc)
  add_custom_command(OUTPUT ${blob}
    COMMAND zel-rc ${source} --output ${blob} --depfile ${blob}.d
    DEPENDS ${source} DEPFILE ${blob}.d
    COMMENT "Compiling the resources of ${target}" VERBATIM)
  add_custom_target(${target}-resources DEPENDS ${blob})
  add_dependencies(${target} ${target}-resources)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${blob})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --remove-section .zelrsrc --add-section .zelrsrc=${blob}
      --set-section-flags .zelrsrc=readonly $<TARGET_FILE:${target}>
    COMMENT "Adding the resources of $<TARGET_FILE_NAME:${target}>" VERBATIM)
endfunction()

# zel_system_area(NAME [LIBRARIES...]): the .cpp files of the current folder become the
# static system library NAME with its headers public, linked to the given libraries.
function(zel_system_area name)
  zel_glob(sources .)
  if(NOT sources)
    return()
  endif()
  zel_system_library(${name} ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGN)
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()
