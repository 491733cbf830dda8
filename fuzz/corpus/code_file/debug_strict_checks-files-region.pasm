; region: a COPYTOPS that keeps nobody, with no GOIFZERO after it.
        PROGRAM 2, 2, 8, main
main:   PUSHPATTERN
        CONSTANT 0
        CONSTANT 3
        PATTERN none
        PUSHNAME @
        CONSTANT 9
        GREATER 1               ; nobody's N is above 9
        PUSHPATTERN
        COPYTOPS
        LOCALVAR 3              ; meant for the processors kept
        CONSTANT 1
        SIMPLEASSIGN
        POPPATTERN
        OLDPATTERN
        GOTO done
none:   POPPATTERN
done:   ENDPROG
