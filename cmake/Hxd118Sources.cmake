# Source lists are globbed per folder so that a new class is one new pair of files and
# no shared list has to be edited. Window code (Qt) lives in a `qt/` subfolder of its
# subsystem and is kept out of the core; `main.cpp` files belong to their executable.
# The folders of the core (plain C++ without Qt), under src/.
set(HXD118_CORE_DIRS base commands device Scanner scan draw firmware app qa service health report platform)

function(hxd118_glob_sources out_var)
  set(result "")
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND result ${found})
  endforeach()
  list(FILTER result EXCLUDE REGEX "/qt/")
  list(FILTER result EXCLUDE REGEX "/main\\.cpp$")
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

function(hxd118_glob_qt_sources out_var)
  set(result "")
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/qt/*.cpp" "${dir}/qt/*.h")
    list(APPEND result ${found})
  endforeach()
  list(FILTER result EXCLUDE REGEX "/main\\.cpp$")
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# hxd118_reached_sources(OUT_VAR ROOT FILES...): the source files under ROOT that FILES reach
# through their includes, where each class's header X.h has its code in X.cpp beside it (one
# class per file). A program built from FILES needs no other source of ROOT, so a build that
# wants only a few of the core's parsers compiles only these. Configuring again follows a
# changed include.
function(hxd118_reached_sources out_var root)
  set(queue ${ARGN})
  set(visited "")
  set(result "")
  while(queue)
    list(POP_FRONT queue file)
    if(file IN_LIST visited)
      continue()
    endif()
    list(APPEND visited ${file})
    get_filename_component(file_dir ${file} DIRECTORY)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
      set(header "")
      foreach(candidate ${file_dir}/${name} ${root}/${name})
        if(EXISTS ${candidate} AND NOT IS_DIRECTORY ${candidate})
          cmake_path(SET header NORMALIZE ${candidate})
          break()
        endif()
      endforeach()
      if(NOT header)
        continue()
      endif()
      list(APPEND queue ${header})
      string(REGEX REPLACE "\\.h$" ".cpp" source ${header})
      if(NOT source STREQUAL header AND EXISTS ${source} AND NOT source MATCHES "/qt/|/main\\.cpp$"
         AND NOT source IN_LIST result)
        list(APPEND result ${source})
        list(APPEND queue ${source})
      endif()
    endforeach()
  endwhile()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${visited})
  list(SORT result)
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()
