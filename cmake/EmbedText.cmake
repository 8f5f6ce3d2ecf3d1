# Writes the text of IN as a C++ raw string literal into OUT.
file(READ ${IN} text)
file(WRITE ${OUT} "R\"EMBEDDED(${text})EMBEDDED\"\n")
