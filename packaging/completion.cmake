# Writes the bash completion of a program from its --help text, so that it names every option the
# program has, with the values it knows of: a file for FILE and PATTERN, the words of a|b|c, and for
# tunnelcap the programs it records.
#   cmake -DEXECUTABLE=path -DNAME=name -DOUTPUT=file -P completion.cmake
execute_process(COMMAND ${EXECUTABLE} --help OUTPUT_VARIABLE help RESULT_VARIABLE result
                COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE ";" "," help "${help}")
string(REPLACE "\n" ";" lines "${help}")

set(options "")
set(files "")
set(plain "")
set(cases "")
set(programs "")
foreach(line IN LISTS lines)
  if(line MATCHES "^PROGRAM is one of: (.*)\\.$")
    string(REPLACE "," "" programs "${CMAKE_MATCH_1}")
  endif()
  # An option line: two spaces, then the options' spellings up to two spaces or the line's end.
  if(NOT line MATCHES "^  (-[-a-z0-9].*)$")
    continue()
  endif()
  string(REGEX REPLACE "   *.*$" "" spellings "${CMAKE_MATCH_1}")
  string(REPLACE ", " ";" spellings "${spellings}")
  # Every spelling an option with at most one word for its value; else the line is a sentence that
  # starts with an option's name.
  set(sentence OFF)
  foreach(spelling IN LISTS spellings)
    if(NOT spelling MATCHES "^-[-a-z0-9]+( [^ ]+)?$")
      set(sentence ON)
    endif()
  endforeach()
  if(sentence)
    continue()
  endif()
  foreach(spelling IN LISTS spellings)
    string(REGEX MATCH "^(-[-a-z0-9]+)( (.+))?$" spelling "${spelling}")
    set(option ${CMAKE_MATCH_1})
    set(value "${CMAKE_MATCH_3}")
    list(APPEND options ${option})
    if(value MATCHES "FILE|PATTERN")
      list(APPEND files ${option})
    elseif(value MATCHES "\\|")
      string(REPLACE "|" " " words "${value}")
      string(APPEND cases "        ${option}) COMPREPLY=($(compgen -W \"${words}\" -- \"$cur\")); return ;;\n")
    elseif(NOT value STREQUAL "")
      list(APPEND plain ${option})
    endif()
  endforeach()
endforeach()
if(NOT options)
  message(FATAL_ERROR "${NAME} --help names no options")
endif()
list(REMOVE_DUPLICATES options)
list(JOIN options " " options)
if(files)
  list(JOIN files "|" files)
  string(PREPEND cases "        ${files})\n            compopt -o filenames 2>/dev/null\n            COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n")
endif()
if(plain)
  # A value of the option's own (a number, a time, a size): nothing to offer.
  list(JOIN plain "|" plain)
  string(APPEND cases "        ${plain}) COMPREPLY=(); return ;;\n")
endif()
string(MAKE_C_IDENTIFIER "${NAME}" function)
file(WRITE ${OUTPUT} "# bash completion for ${NAME}, made from `${NAME} --help` when it was built.
_${function}_complete() {
    local cur=\${COMP_WORDS[COMP_CWORD]}
    local prev=\${COMP_WORDS[COMP_CWORD-1]}
    case \$prev in
${cases}    esac
    if [[ \$cur == -* ]]; then
        COMPREPLY=(\$(compgen -W \"${options}\" -- \"\$cur\"))
    else
        COMPREPLY=(\$(compgen -W \"${programs}\" -- \"\$cur\"))
    fi
}
complete -F _${function}_complete ${NAME}
")
