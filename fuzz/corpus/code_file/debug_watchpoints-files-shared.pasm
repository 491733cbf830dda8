; shared: processors 3, 7 and 31 write their names into word 120; then
; every processor writes 31 into word 121, which already holds 31.
        PROGRAM 200, 5, 8, main

main:   LOCALVAR 120            ; word 120 := 5, word 121 := 31
        CONSTANT 5
        SIMPLEASSIGN
        LOCALVAR 121
        CONSTANT 31
        SIMPLEASSIGN
        PUSHPATTERN
        CONSTANT 0
        CONSTANT 31
        PATTERN none
        PUSHNAME @              ; N = 3 or N = 7 or N = 31
        CONSTANT 3
        EQUAL 1
        PUSHNAME @
        CONSTANT 7
        EQUAL 1
        OR 1
        PUSHNAME @
        CONSTANT 31
        EQUAL 1
        OR 1
        PUSHPATTERN
        COPYTOPS
        GOIFZERO skip
write:  LOCALVAR 120            ; word 120 := N
        PUSHNAME @
        SIMPLEASSIGN
skip:   POPPATTERN
same:   LOCALVAR 121            ; word 121 := 31 on every processor
        CONSTANT 31
        SIMPLEASSIGN
        LOCALVAR 122            ; word 122 := N
        PUSHNAME @
        SIMPLEASSIGN
        OLDPATTERN
        GOTO done
none:   POPPATTERN
done:   LOCALVALUE 120
        WRITEINT
        ENDPROG
