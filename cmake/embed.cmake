# Embedding the page: the front end is built with Vite into the build tree, then every file
# of the output is brotli-compressed into a generated C++ table (tool: src/shell/tools).

# vdh_embed_assets(<library> DIR <folder> FUNCTION <name> [DEPENDS <file or target>...])
# A static library with one function `vdh::shell::<name>()` returning the table.
function(vdh_embed_assets lib)
  cmake_parse_arguments(E "" "DIR;FUNCTION" "DEPENDS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${lib}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND vdh_embed_tool ${E_DIR} ${out} ${E_FUNCTION}
    DEPENDS vdh_embed_tool ${E_DEPENDS}
    COMMENT "Embedding ${E_DIR}"
    VERBATIM)
  add_library(${lib} STATIC ${out})
  target_link_libraries(${lib} PUBLIC vdh_shell_base)
endfunction()

# vdh_build_web(<target> WEB_DIR <web/> OUT_DIR <folder>)
# Runs npm ci (when web/node_modules is missing), the type check and vite build.
# Sets <target>_STAMP in the caller to a file that depends on the build.
function(vdh_build_web target)
  cmake_parse_arguments(W "" "WEB_DIR;OUT_DIR" "" ${ARGN})
  find_program(VDH_NODE node)
  find_program(VDH_NPM npm)
  if(NOT VDH_NODE OR NOT VDH_NPM)
    message(FATAL_ERROR
      "Building the launcher's page (web/) needs Node.js 20.19 or newer with npm, and none was found. "
      "Install them (scripts/setup does: apt-get install nodejs npm), or configure with -DVDH_BUILD_SHELL=OFF.")
  endif()
  execute_process(COMMAND ${VDH_NODE} --version OUTPUT_VARIABLE node_version OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "^v" "" node_version "${node_version}")
  if(node_version VERSION_LESS 20.19)
    message(FATAL_ERROR "Building the launcher's page (web/) needs Node.js 20.19 or newer; ${VDH_NODE} is ${node_version}.")
  endif()

  file(GLOB_RECURSE web_sources CONFIGURE_DEPENDS
    ${W_WEB_DIR}/src/* ${W_WEB_DIR}/public/*)
  list(APPEND web_sources ${W_WEB_DIR}/index.html ${W_WEB_DIR}/package.json ${W_WEB_DIR}/package-lock.json
    ${W_WEB_DIR}/vite.config.ts ${W_WEB_DIR}/tsconfig.json ${W_WEB_DIR}/scripts/sizes.mjs)
  list(FILTER web_sources EXCLUDE REGEX "\\.test\\.ts$")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  # The page's outside addresses are this build's settings (the names of
  # web/scripts/buildSettings.mjs); a changed value changes the command, which builds again.
  set(page_env)
  foreach(name SERVICE_BASE AVATAR_SERVICE TERMS_PAGE DISCORD_INVITE LAUNCHER_PAGE SUPPORT_PAGE WEBSITE_DEFAULT
          CONTACT_ADDRESS)
    list(APPEND page_env "VITE_${name}=${VDH_${name}}")
  endforeach()
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E env ${page_env} ${CMAKE_COMMAND} -DNODE=${VDH_NODE} -DNPM=${VDH_NPM} -DWEB_DIR=${W_WEB_DIR} -DOUT_DIR=${W_OUT_DIR}
            -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/embed_web_build.cmake
    DEPENDS ${web_sources} ${PROJECT_SOURCE_DIR}/cmake/embed_web_build.cmake
    COMMENT "Building the page with Vite"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${stamp})
  set(${target}_STAMP ${stamp} PARENT_SCOPE)
endfunction()
