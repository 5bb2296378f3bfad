# The libraries of the Windows build: curl, OpenSSL, libzip and libsodium from the prefixes of
# scripts/windows-deps (static) with cpp-httplib's header-only form, nlohmann-json and fmt
# from Debian's headers, copied aside so that no other header of the build machine is on the
# include path.
set(OPENSSL_USE_STATIC_LIBS TRUE)
find_package(OpenSSL REQUIRED)
set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32 bcrypt)
# curl's package finds zlib with FindZLIB, which would take the DLL's import library: two
# zlibs in one link.
find_library(VDH_Z_LIB NAMES libz.a REQUIRED)
set(ZLIB_LIBRARY ${VDH_Z_LIB} CACHE FILEPATH "" FORCE)
set(ZLIB_LIBRARY_RELEASE ${VDH_Z_LIB} CACHE FILEPATH "" FORCE)
find_package(CURL CONFIG REQUIRED)
find_package(Threads REQUIRED)

set(VDH_DEBIAN_HEADERS ${CMAKE_BINARY_DIR}/debian-headers)
file(COPY /usr/include/nlohmann /usr/include/fmt DESTINATION ${VDH_DEBIAN_HEADERS})

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${VDH_DEBIAN_HEADERS})
add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${VDH_DEBIAN_HEADERS})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)

find_path(VDH_ZIP_INCLUDE zip.h REQUIRED)
find_library(VDH_ZIP_LIB NAMES libzip.a REQUIRED)
find_library(VDH_Z_LIB NAMES libz.a REQUIRED)
add_library(PkgConfig::LIBZIP INTERFACE IMPORTED)
target_include_directories(PkgConfig::LIBZIP SYSTEM INTERFACE ${VDH_ZIP_INCLUDE})
target_link_libraries(PkgConfig::LIBZIP INTERFACE ${VDH_ZIP_LIB} ${VDH_Z_LIB} bcrypt advapi32)
target_compile_definitions(PkgConfig::LIBZIP INTERFACE ZIP_STATIC)
if(NOT TARGET ZLIB::ZLIB)
  add_library(ZLIB::ZLIB INTERFACE IMPORTED)
  target_link_libraries(ZLIB::ZLIB INTERFACE ${VDH_Z_LIB})
endif()

find_path(VDH_SODIUM_INCLUDE sodium.h REQUIRED)
find_library(VDH_SODIUM_LIB NAMES libsodium.a REQUIRED)
add_library(PkgConfig::SODIUM INTERFACE IMPORTED)
target_include_directories(PkgConfig::SODIUM SYSTEM INTERFACE ${VDH_SODIUM_INCLUDE})
target_link_libraries(PkgConfig::SODIUM INTERFACE ${VDH_SODIUM_LIB})
target_compile_definitions(PkgConfig::SODIUM INTERFACE SODIUM_STATIC)

# The Windows side of the platform layer needs no library for its credential store.
add_library(PkgConfig::LIBSECRET INTERFACE IMPORTED)
target_link_libraries(PkgConfig::LIBSECRET INTERFACE advapi32 shell32 ole32)

find_path(VDH_HTTPLIB_INCLUDE httplib.h REQUIRED)
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::HTTPLIB SYSTEM INTERFACE ${VDH_HTTPLIB_INCLUDE})
# The stand-ins serve bursts of parallel connections: the listen backlog of 5 would refuse them.
target_compile_definitions(PkgConfig::HTTPLIB INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT CPPHTTPLIB_LISTEN_BACKLOG=1024)
target_link_libraries(PkgConfig::HTTPLIB INTERFACE OpenSSL::SSL OpenSSL::Crypto ws2_32 crypt32)
