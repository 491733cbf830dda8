; Four processors break each access model once, in this order: all read
; word 3 (not EREW), all write 7 to word 5 (not CREW), each writes its own
; N to word 6 (not COMMON). Word 4 counts the runs, on the control processor.
        PROGRAM 10, 2, 32, main
main:   LOCALVAR 4              ; runs := runs + 1
        LOCALVALUE 4
        CONSTANT 1
        ADD
        SIMPLEASSIGN
        PUSHPATTERN
        CONSTANT 0
        CONSTANT 3
        PATTERN done
        LOCALVAR 3              ; word 3 read by all: P 22
        SIMPLEVALUE
        FREE 1
        LOCALVAR 5              ; word 5 := 7 by all: P 29
        CONSTANT 7
        SIMPLEASSIGN
        LOCALVAR 6              ; word 6 := N: P 34
        PUSHNAME @
        SIMPLEASSIGN
        OLDPATTERN
done:   ENDPROG
