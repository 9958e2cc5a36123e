# Run at every build (cmake -P): writes the source revision into OUTPUT only when it changed,
# so that a new commit rebuilds one small file and nothing else. A tree without git (a
# source tarball) says "unknown".
#   -DSOURCE_DIR=<project source> -DOUTPUT=<generated .cpp>
execute_process(
  COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
  OUTPUT_VARIABLE revision
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR revision STREQUAL "")
  set(revision "unknown")
endif()
file(WRITE "${OUTPUT}.tmp"
     "// Written by the build: the source revision this program was built from.\n"
     "#include \"base/BuildRevision.h\"\n\n"
     "const char* BuildRevision() { return \"${revision}\"; }\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
