# The folders' own texts: written in UTF-8 in a folder's texts.txt, turned
# into code page 936 constants at build time by make_texts (tools/).

# brisalo_texts(<target> <namespace>): the header "<folder>/texts.h" made from
# the texts.txt of the calling folder, for <target> and what links it.
function(brisalo_texts target namespace)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(generated ${PROJECT_BINARY_DIR}/generated)
  set(header ${generated}/${folder}/texts.h)
  file(MAKE_DIRECTORY ${generated}/${folder})
  add_custom_command(OUTPUT ${header}
    COMMAND make_texts ${CMAKE_CURRENT_SOURCE_DIR}/texts.txt ${namespace} ${header}
    DEPENDS make_texts ${CMAKE_CURRENT_SOURCE_DIR}/texts.txt
    COMMENT "Converting ${folder}/texts.txt to code page 936"
    VERBATIM)
  target_sources(${target} PRIVATE ${header})
  target_include_directories(${target} PUBLIC ${generated})
endfunction()
