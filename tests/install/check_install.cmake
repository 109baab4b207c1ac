# cmake -DBUILD_DIR=... -DPREFIX=... -DVALIDATE=... -DAPPSTREAMCLI=... -P check_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed:\n${output}")
endif()

set(failures "")
macro(expect_file path)
  if(NOT EXISTS ${PREFIX}/${path} OR IS_DIRECTORY ${PREFIX}/${path})
    list(APPEND failures "missing ${path}")
  endif()
endmacro()

foreach(doc LICENSE-Apache-2.0.txt NOTICE-phonetable.md GB2260.md REGION-HISTORY.md PICTURES.md
            copyright changelog.gz)
  expect_file(share/doc/brisalo/${doc})
endforeach()

# The feedback program, where the tools look for it: beside them.
expect_file(bin/feedback.exe)
expect_file(share/man/man1/feedback.exe.1.gz)
# The command line has no launcher.
expect_file(bin/brisalo)
expect_file(share/man/man1/brisalo.1.gz)

foreach(tool Kadrimo Fenlowa)
  string(TOLOWER ${tool} program)
  set(id com.example.brisalo.${tool})
  set(desktop share/applications/${id}.desktop)
  expect_file(bin/${program})
  expect_file(share/man/man1/${program}.1.gz)
  expect_file(${desktop})
  expect_file(share/icons/hicolor/48x48/apps/${id}.png)
  if(NOT EXISTS ${PREFIX}/share/icons/hicolor/256x256/apps/${id}.png
     AND NOT EXISTS ${PREFIX}/share/icons/hicolor/scalable/apps/${id}.svg)
    list(APPEND failures "no 256 x 256 or scalable icon for ${id}")
  endif()
  set(metainfo share/metainfo/${id}.metainfo.xml)
  expect_file(${metainfo})
  if(EXISTS ${PREFIX}/${metainfo})
    # Offline: the home page is not fetched.
    execute_process(COMMAND ${APPSTREAMCLI} validate --no-net ${PREFIX}/${metainfo}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      list(APPEND failures "${metainfo} does not validate: ${output}")
    endif()
  endif()
  if(NOT EXISTS ${PREFIX}/${desktop})
    continue()
  endif()

  execute_process(COMMAND ${VALIDATE} ${PREFIX}/${desktop}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR output MATCHES "error")
    list(APPEND failures "${desktop} does not validate: ${output}")
  endif()

  # The launcher names the installed program and icon.
  file(READ ${PREFIX}/${desktop} text)
  foreach(line "Exec=${program}" "Icon=${id}" "Name=${tool}" "Name\\[zh_CN\\]=[^\n]+"
               "Comment=[^\n]+" "Categories=([^\n]*;)?Utility;[^\n]*" "Terminal=false")
    if(NOT text MATCHES "(^|\n)${line}\n")
      list(APPEND failures "${desktop} lacks ${line}")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "install layout:\n  ${text}")
endif()
message(STATUS "install layout ok")
