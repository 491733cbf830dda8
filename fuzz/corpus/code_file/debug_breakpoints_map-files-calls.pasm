; calls: a procedure that doubles its parameter, called twice.
        PROGRAM 2, 2, 8, main   ; globals x (word 3), y (word 4)

double: PROCEDURE 0, body       ; x := 2 * parameter
body:   GLOBALVAR 3
        LOCALVALUE -1
        CONSTANT 2
        MULTIPLY
        SIMPLEASSIGN
        ENDPROC 1

main:   CONSTANT 5
        PROCCALL 0, double
        LOCALVAR 4              ; y := x
        LOCALVALUE 3
        SIMPLEASSIGN
        CONSTANT 7
        PROCCALL 0, double
        LOCALVALUE 3
        WRITEINT
        ENDPROG
