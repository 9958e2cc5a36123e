# Unity builds. Each library and test program is compiled as a few large files, each of which
# includes several of its sources one after the other: the project's own headers and the
# templates they instantiate are then parsed and compiled once per batch instead of once per
# file. With two cores and several hundred files this roughly halves the builds of the test
# command.
#
# The files of a batch share one translation unit, so names local to a file (an anonymous
# namespace, a static function) must differ between the files of a target. Configure with
# -DHXD118_UNITY_BUILD=OFF to compile every file on its own, as when checking that a file
# includes what it uses.
option(HXD118_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
# Large enough that most headers are parsed a handful of times per target, small enough that
# both cores have work and a change recompiles only a few neighbouring files.
set(HXD118_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")

set(CMAKE_UNITY_BUILD ${HXD118_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${HXD118_UNITY_BATCH_SIZE})
# GCC warns when a class of a file's own (a test fixture, say) holds a member of a type from an
# anonymous namespace, except in the file that the compiler was started on; in a batch that is
# the batch's file, so every file after the first would warn for what is right on its own.
if(HXD118_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
endif()
