; fib: procedure calls and returns. Reads n and counts the leaves of the
; recursive Fibonacci call tree into acc, which ends as fib(n); writes it.
        PROGRAM 2, 20, 0, main  ; globals n (3), acc (4); 1000 words of control stack
fib:    PROCEDURE 0, fbody      ; parameter k at B - 1
fbody:  LOCALVALUE -1           ; if k < 2
        CONSTANT 2
        LESS 1
        DO recur
        GLOBALVAR 4             ; then acc := acc + k
        GLOBALVALUE 4
        LOCALVALUE -1
        ADD
        SIMPLEASSIGN
        GOTO fdone
recur:  LOCALVALUE -1           ; else fib(k - 1); fib(k - 2)
        CONSTANT 1
        SUBTRACT
        GLOBALCALL fib
        LOCALVALUE -1
        CONSTANT 2
        SUBTRACT
        GLOBALCALL fib
fdone:  ENDPROC 1
main:   LOCALVAR 3              ; read n
        READINT
        LOCALVAR 4              ; acc := 0
        CONSTANT 0
        SIMPLEASSIGN
        LOCALVALUE 3            ; fib(n)
        PROCCALL 0, fib
        LOCALVALUE 4
        WRITEINT
        ENDPROG
