# Source lists are globbed per folder so that a new class is one new pair of files and
# no shared list has to be edited. Window code (Qt) lives in a `qt/` subfolder of its
# subsystem and is kept out of the core; `main.cpp` files belong to their executable.
# The folders of the core (plain C++ without Qt), under src/; the fuzz targets build them too.
set(HXD118_CORE_DIRS base commands device Scanner scan firmware app qa service platform)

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
