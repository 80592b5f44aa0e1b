# Writes the objects list of a deken archive (OUT): one line per object, its
# name, a tab and its one-line description, both read off the title line of
# its help patch (HELP_DIR/NAME-help.pd: the object box, then the comment
# "- description").
file(GLOB helps ${HELP_DIR}/*-help.pd)
list(SORT helps)
set(objects "")
foreach(help ${helps})
  get_filename_component(file ${help} NAME)
  string(REGEX REPLACE "-help\\.pd$" "" name ${file})
  file(STRINGS ${help} titles REGEX "^#X text [0-9]+ [0-9]+ - ")
  if(NOT titles)
    message(FATAL_ERROR "${file}: no title line \"- description\"")
  endif()
  list(GET titles 0 title)
  string(REGEX REPLACE "^#X text [0-9]+ [0-9]+ - " "" title "${title}")
  string(REGEX REPLACE "(, f [0-9]+)?;$" "" title "${title}")
  string(REPLACE "\\," "," title "${title}")
  string(REPLACE " ," "," title "${title}")
  string(APPEND objects "${name}\t${title}\n")
endforeach()
file(WRITE ${OUT} "${objects}")
