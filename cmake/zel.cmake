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
endfunction()
