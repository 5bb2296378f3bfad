# Installation stand-ins: the Forge installer stand-in (compiled with javac) and the
# archive helpers of the mirror (libzip, zlib).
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
endif()
# On Windows the libzip target brings the static zlib (ZLIB::ZLIB there may be curl's DLL one).
target_link_libraries(vdh_fakes PRIVATE PkgConfig::LIBZIP)
