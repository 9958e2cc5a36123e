# Precompiled headers. Most of a translation unit's compile time here goes into the same few
# large headers (the standard library's containers, streams and algorithms, GoogleTest and
# GoogleMock, nlohmann/json, Qt's widgets), parsed again for each of several hundred files in
# every build of the test command. Each library parses them once into a precompiled header;
# targets compiled with the same flags reuse another's instead of making their own.
#
# A precompiled header is included before every file of its target, so a file that forgets an
# include of its own still compiles here: configure with -DHXD118_PRECOMPILE_HEADERS=OFF to see
# the files as they are.
option(HXD118_PRECOMPILE_HEADERS "Precompile the heavy headers each library uses" ON)

# The standard headers most core files include, directly or through the project's headers.
set(HXD118_PCH_STD
    <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstdio> <cstring> <filesystem>
    <functional> <map> <memory> <mutex> <optional> <span> <sstream> <stdexcept> <string>
    <string_view> <thread> <utility> <vector>)
set(HXD118_PCH_JSON <nlohmann/json.hpp>)
set(HXD118_PCH_GTEST <gmock/gmock.h> <gtest/gtest.h>)
# The Qt classes most windows use.
set(HXD118_PCH_QT
    <QApplication> <QComboBox> <QDialog> <QGridLayout> <QGroupBox> <QHBoxLayout> <QLabel>
    <QLineEdit> <QPainter> <QPointer> <QPushButton> <QString> <QTimer> <QVBoxLayout> <QWidget>)

if(HXD118_PRECOMPILE_HEADERS)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A precompiled header GCC cannot use (made with other flags) is otherwise skipped
    # silently, and the build quietly gets slow again.
    add_compile_options(-Winvalid-pch)
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Clang stores the headers' modification times in a precompiled header and refuses it when
    # they differ; without them a compiler cache can reuse it from another checkout.
    add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
  endif()
endif()

# hxd118_precompile(TARGET HEADERS...): TARGET parses HEADERS once, into its own
# precompiled header.
function(hxd118_precompile target)
  if(HXD118_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# hxd118_precompile_reuse(TARGET FROM): TARGET uses FROM's precompiled header; both must be
# compiled with the same options and definitions that reach the headers.
function(hxd118_precompile_reuse target from)
  if(HXD118_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
