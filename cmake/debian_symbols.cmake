# Writes the symbols file of libzantro0 from what the built library exports: each zantro_*
# function, and the version node that tags them where the library has one. Every symbol dates
# from 0.1.0, the first release; one added later gets the release that adds it here.
#   cmake -DLIBRARY=libzantro.so.0 -DPACKAGE=libzantro0 -DVERSION=0.1.0 -DOUTPUT=symbols -P debian_symbols.cmake
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE exported
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm could not read ${LIBRARY}")
endif()
get_filename_component(soname ${LIBRARY} NAME)
set(lines "${soname} ${PACKAGE} #MINVER#\n")
string(REPLACE "\n" ";" exported "${exported}")
set(count 0)
foreach(line IN LISTS exported)
  if(line MATCHES "^[0-9a-f]+ [TA] ((zantro_[a-z0-9_]+)|(ZANTRO_[0-9A-Z_.]+))(@@?([A-Za-z0-9_.]+))?$")
    set(name ${CMAKE_MATCH_1})
    set(node Base)
    if(CMAKE_MATCH_5)
      set(node ${CMAKE_MATCH_5})
    elseif(CMAKE_MATCH_3)
      # A version node is listed under itself, as dpkg-gensymbols lists it.
      set(node ${name})
    endif()
    string(APPEND lines " ${name}@${node} ${VERSION}\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${LIBRARY} exports no zantro_* symbol")
endif()
file(WRITE ${OUTPUT} "${lines}")
