; nopush: the PUSHPATTERN before COPYTOPS is missing, so POPPATTERN takes
; the region's saved set and OLDPATTERN closes the region with nobody.
        PROGRAM 2, 2, 8, main
main:   PUSHPATTERN
        CONSTANT 0
        CONSTANT 3
        PATTERN none
        PUSHNAME @
        CONSTANT 1
        GREATER 1               ; processors 2 and 3
        COPYTOPS
        LOCALVAR 3
        PUSHNAME @
        SIMPLEASSIGN
        POPPATTERN
        OLDPATTERN
        GOTO done
none:   POPPATTERN
done:   ENDPROG
