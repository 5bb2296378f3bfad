# The game stand-in (compiled with javac): a jar that the game tests put where the profile jar
# of the installation goes.
if(WIN32)
  set_property(GLOBAL PROPERTY VDH_GAME_STANDIN_JAR "")
  return()
endif()
find_package(Java 17 REQUIRED COMPONENTS Development)
include(UseJava)

add_jar(vdh_game_standin
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/java/GameStandIn.java
  ENTRY_POINT GameStandIn
  OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/java)
get_target_property(VDH_GAME_STANDIN_JAR vdh_game_standin JAR_FILE)
set_property(GLOBAL PROPERTY VDH_GAME_STANDIN_JAR ${VDH_GAME_STANDIN_JAR})
