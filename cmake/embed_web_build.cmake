# Script mode (cmake -P): builds web/ into OUT_DIR (the build prints the page's JS and CSS sizes
# and fails when either is over its budget). Several build trees share web/ and its
# node_modules, so the whole step holds a lock on the folder.
foreach(v NODE NPM WEB_DIR OUT_DIR STAMP)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "embed_web_build: ${v} is not set")
  endif()
endforeach()

file(LOCK ${WEB_DIR}/node_modules.lock GUARD PROCESS TIMEOUT 900 RESULT_VARIABLE lock_result)
if(NOT lock_result EQUAL 0)
  message(FATAL_ERROR "embed_web_build: cannot lock ${WEB_DIR}: ${lock_result}")
endif()

if(NOT EXISTS ${WEB_DIR}/node_modules/.package-lock.json)
  message(STATUS "web: npm ci")
  # Errors only: npm's engine notes about packages that want a newer Node than Debian's are harmless.
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error WORKING_DIRECTORY ${WEB_DIR} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${WEB_DIR} (${rc})")
  endif()
endif()

execute_process(COMMAND ${NODE} node_modules/vue-tsc/bin/vue-tsc.js --noEmit
  WORKING_DIRECTORY ${WEB_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the page's type check failed (${rc})")
endif()

execute_process(COMMAND ${NODE} node_modules/vite/bin/vite.js build --outDir ${OUT_DIR} --emptyOutDir --logLevel warn
  WORKING_DIRECTORY ${WEB_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vite build failed (${rc})")
endif()

file(TOUCH ${STAMP})
