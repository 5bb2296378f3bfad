# Installation stand-ins: the Forge installer stand-in (compiled with javac; on Windows a
# program in Java's place) and the archive helpers of the mirror (libzip, zlib).
if(NOT WIN32)
  find_package(Java 17 REQUIRED COMPONENTS Development)
  find_package(ZLIB REQUIRED)
  include(UseJava)

  add_jar(vdh_forge_installer_standin
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/java/ForgeInstallerStandIn.java
    ENTRY_POINT ForgeInstallerStandIn
    OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/java)
  get_target_property(VDH_FORGE_STANDIN_JAR vdh_forge_installer_standin JAR_FILE)

  add_dependencies(vdh_fakes vdh_forge_installer_standin)
  target_compile_definitions(vdh_fakes PRIVATE VDH_FORGE_STANDIN_JAR="${VDH_FORGE_STANDIN_JAR}")
  target_link_libraries(vdh_fakes PRIVATE ZLIB::ZLIB)
else()
  # No Java on Windows: a small program plays it, running the installer stand-in's script or
  # being the game (game.cmake).
  add_executable(vdh_java_standin ${CMAKE_CURRENT_SOURCE_DIR}/windows/java_standin.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/windows/forge_installer_standin.cpp ${CMAKE_CURRENT_SOURCE_DIR}/windows/game_standin.cpp)
  target_link_libraries(vdh_java_standin PRIVATE PkgConfig::LIBZIP vdh_warnings)
  add_dependencies(vdh_fakes vdh_java_standin)
  target_compile_definitions(vdh_fakes PRIVATE VDH_JAVA_STANDIN_EXE="$<TARGET_FILE:vdh_java_standin>")
endif()
# On Windows the libzip target brings the static zlib (ZLIB::ZLIB there may be curl's DLL one).
target_link_libraries(vdh_fakes PRIVATE PkgConfig::LIBZIP)
