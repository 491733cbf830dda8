; stack: processor 0 pushes without end, past the stack PROGRAM gave it.
        PROGRAM 0, 2, 8, main
main:   PUSHPATTERN
        CONSTANT 0
        CONSTANT 0
        PATTERN none
loop:   CONSTANT 1
        GOTO loop
none:   POPPATTERN
        ENDPROG
