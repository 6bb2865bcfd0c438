# debian_copyright(LICENSE_FILE OUT_FILE): writes the Debian package's
# machine-readable copyright file (DEP-5) from the MIT license text, so the
# two can never disagree. The license's own "Copyright (c) YEAR HOLDER" line
# gives the Copyright field; its text from "Permission" on is the body.
function(debian_copyright license_file out_file)
  file(READ ${license_file} text)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" holder_line "${text}")
  if(NOT holder_line)
    message(FATAL_ERROR "${license_file} has no line 'Copyright (c) YEAR HOLDER'")
  endif()
  set(holder "${CMAKE_MATCH_1}")
  string(FIND "${text}" "Permission" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${license_file} is not the MIT license text")
  endif()
  string(SUBSTRING "${text}" ${start} -1 body)
  string(STRIP "${body}" body)
  # DEP-5 continuation lines start with a blank; an empty line is " .".
  string(REPLACE "\n" "\n " body "${body}")
  string(REPLACE "\n \n" "\n .\n" body "${body}")
  file(WRITE ${out_file}
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: reljoin\n"
    "\n"
    "Files: *\n"
    "Copyright: ${holder}\n"
    "License: Expat\n"
    "\n"
    "License: Expat\n"
    " ${body}\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license_file})
endfunction()
