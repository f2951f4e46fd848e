# Runs brenvale-gen on the project's inputs and on broken copies of them: the real inputs
# must give exactly 25 commands with 4 grants each; every broken copy must stop the
# generator with status 1 and one line naming the problem.
#
#   cmake -DGEN=<brenvale-gen> -DSOURCE_DIR=<repo> -DPLAYER=<lottie_light.min.js> -DWORK=<dir> -P check_generator.cmake

foreach(var GEN SOURCE_DIR PLAYER WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_generator.cmake needs -D${var}=...")
  endif()
endforeach()

function(fresh_copy)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  file(COPY ${SOURCE_DIR}/brenvale.conf.json ${SOURCE_DIR}/capabilities ${SOURCE_DIR}/shell
       ${SOURCE_DIR}/icons DESTINATION ${WORK})
endfunction()

function(replace_in file from to)
  file(READ ${WORK}/${file} text)
  string(FIND "${text}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} has no '${from}' to break")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
  file(WRITE ${WORK}/${file} "${text}")
endfunction()

function(run_generator player result_var error_var)
  execute_process(
    COMMAND ${GEN} --config ${WORK}/brenvale.conf.json --extra-asset lottie_light.min.js=${player}
            --output ${WORK}/generated.cpp
    RESULT_VARIABLE result ERROR_VARIABLE error)
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${error_var} "${error}" PARENT_SCOPE)
endfunction()

function(expect_failure name expected)
  run_generator(${ARGN} result error)
  if(NOT result EQUAL 1)
    message(FATAL_ERROR "${name}: expected status 1, got '${result}'")
  endif()
  string(FIND "${error}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name}: expected a message with '${expected}', got '${error}'")
  endif()
  if(EXISTS ${WORK}/generated.cpp)
    message(FATAL_ERROR "${name}: left an output file behind")
  endif()
  message(STATUS "${name}: ${error}")
endfunction()

# The real inputs.
fresh_copy()
run_generator(${PLAYER} result error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the project's own inputs failed: ${error}")
endif()
file(STRINGS ${WORK}/generated.cpp grants REGEX "^    {\".*\", (true|false), \".*\", \"main\"},$")
list(LENGTH grants grant_count)
if(NOT grant_count EQUAL 108)
  message(FATAL_ERROR "expected 27 commands x 4 grants, found ${grant_count} grants")
endif()

fresh_copy()
expect_failure("missing player" "cannot read ${WORK}/nowhere.js" ${WORK}/nowhere.js)

fresh_copy()
replace_in(capabilities/main.json "\"permissions\": [" "\"permissions\": [[")
expect_failure("capability not JSON" "main.json: not valid JSON" ${PLAYER})

fresh_copy()
replace_in(capabilities/main.json "core:event:allow-listen" "core:event:allow-lisen")
expect_failure("unknown permission" "unknown permission core:event:allow-lisen" ${PLAYER})

fresh_copy()
replace_in(capabilities/main.json "notification:default" "notifications:default")
expect_failure("unknown manifest" "unknown permission notifications:default" ${PLAYER})

fresh_copy()
replace_in(capabilities/main.json "https://app.brenvale.com/*" "https://*.brenvale.com/*")
expect_failure("remote URL not an origin" "is not of the form origin/*" ${PLAYER})

fresh_copy()
replace_in(brenvale.conf.json "\"version\": \"1.0.1\"" "\"version\": \"1.0\"")
expect_failure("version not semantic" "not a semantic version" ${PLAYER})

fresh_copy()
replace_in(brenvale.conf.json "\"minWidth\"" "\"minWdth\"")
expect_failure("misspelt window key" "unknown key \"minWdth\"" ${PLAYER})

foreach(key create visible dragDropEnabled)
  fresh_copy()
  replace_in(brenvale.conf.json "\"${key}\": false" "\"${key}\": true")
  expect_failure("window ${key} true" "\"${key}\" must be false" ${PLAYER})
endforeach()

fresh_copy()
replace_in(brenvale.conf.json "\"signInOrigins\": []" "\"signInOrigins\": [\"https://login.example/\"]")
expect_failure("sign-in origin with a path" "https://login.example/ is not an http or https origin" ${PLAYER})

fresh_copy()
replace_in(brenvale.conf.json "\"signInOrigins\": []" "\"signInOrigins\": [\"mailto:someone@example.com\"]")
expect_failure("sign-in origin of another scheme" "mailto:someone@example.com is not an http or https origin" ${PLAYER})

fresh_copy()
file(REMOVE ${WORK}/shell/offline.json)
expect_failure("front-end file missing" "/offline.json is missing" ${PLAYER})

fresh_copy()
file(READ ${WORK}/shell/offline-ui.js text)
string(ASCII 255 not_utf8)
file(WRITE ${WORK}/shell/offline-ui.js "${text}${not_utf8}")
expect_failure("embedded text not UTF-8" "/offline-ui.js is not valid UTF-8" ${PLAYER})

fresh_copy()
file(WRITE ${WORK}/icons/32x32.png "not a picture")
expect_failure("icon not an image" "32x32.png" ${PLAYER})

file(REMOVE_RECURSE ${WORK})
