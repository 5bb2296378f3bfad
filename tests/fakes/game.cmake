# The game stand-in: a jar that the game tests put where the profile jar of the installation
# goes, and the Java that runs it (fakes/game_standin.hpp says where both are).
if(WIN32)
  # No Java here: the program in Java's place (windows/java_standin.cpp) is the game when the
  # class path holds GameStandIn.class. This jar holds only that name and a manifest.
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/game-standin)
  set(VDH_GAME_STANDIN_JAR ${CMAKE_CURRENT_BINARY_DIR}/java/vdh_game_standin.jar)
  file(CONFIGURE OUTPUT ${dir}/META-INF/MANIFEST.MF CONTENT "Manifest-Version: 1.0\nMain-Class: GameStandIn\n")
  file(CONFIGURE OUTPUT ${dir}/GameStandIn.class CONTENT "played by vdh_java_standin.exe\n")
  add_custom_command(OUTPUT ${VDH_GAME_STANDIN_JAR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/java
    COMMAND ${CMAKE_COMMAND} -E tar cf ${VDH_GAME_STANDIN_JAR} --format=zip META-INF GameStandIn.class
    WORKING_DIRECTORY ${dir}
    DEPENDS ${dir}/META-INF/MANIFEST.MF ${dir}/GameStandIn.class
    COMMENT "Packing the game stand-in's jar")
  add_custom_target(vdh_game_standin DEPENDS ${VDH_GAME_STANDIN_JAR})
else()
  find_package(Java 17 REQUIRED COMPONENTS Development)
  include(UseJava)

  add_jar(vdh_game_standin
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/java/GameStandIn.java
    ENTRY_POINT GameStandIn
    OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/java)
  get_target_property(VDH_GAME_STANDIN_JAR vdh_game_standin JAR_FILE)
endif()
set_property(GLOBAL PROPERTY VDH_GAME_STANDIN_JAR ${VDH_GAME_STANDIN_JAR})
add_dependencies(vdh_fakes vdh_game_standin)
target_compile_definitions(vdh_fakes PRIVATE VDH_GAME_STANDIN_JAR="${VDH_GAME_STANDIN_JAR}")
