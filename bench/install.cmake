# scripts/bench install: the installation against curl and sha1sum over a generated mirror.
if(TARGET vdh_fakes)
  add_executable(vdh_install_bench ${CMAKE_CURRENT_SOURCE_DIR}/install_bench.cpp)
  target_link_libraries(vdh_install_bench PRIVATE vdh_fakes vdh_core vdh_warnings)
  target_compile_definitions(vdh_install_bench PRIVATE VDH_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
endif()
