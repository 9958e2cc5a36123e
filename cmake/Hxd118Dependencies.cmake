# The libraries the core links against (Debian packages, scripts/install-deps.sh).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)
pkg_check_modules(LIBUDEV REQUIRED IMPORTED_TARGET libudev)
find_package(nlohmann_json 3 REQUIRED)
find_package(ZLIB REQUIRED)
# Debian's libzstd-dev has no CMake package file, only pkg-config.
pkg_check_modules(LIBZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
# The pictures (registration picture, report page, Health window) are drawn with cairo.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
