# Runs at install time (see packaging.cmake): writes the launcher entry from TEMPLATE to OUTPUT
# with Exec naming PROGRAM, the program's installed path. A path of plain characters stands as
# it is; any other is quoted as the Desktop Entry Specification asks (inside double quotes `"`,
# `` ` ``, `$` and `\` take a backslash and `%` is doubled), then escaped as a string value.
if(PROGRAM MATCHES "^[A-Za-z0-9_./+-]+$")
  set(BRENVALE_EXEC "${PROGRAM}")
else()
  set(quoted "${PROGRAM}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\`" quoted "${quoted}")
  string(REPLACE "$" "\\$" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(quoted "\"${quoted}\"")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "\n" "\\n" quoted "${quoted}")
  string(REPLACE "\t" "\\t" quoted "${quoted}")
  set(BRENVALE_EXEC "${quoted}")
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
