; square: a procedure with two parameters called in a region of 8 processors.
; Source of files/square.eje (build/pram-asm -o files/square.eje square.pasm).
        PROGRAM 8, 2, 20, main  ; A[0..7] in words 3..10
; procedure square(var r; n): r := n * n
square: PROCEDURE 0, body
body:   VARPARAM 0, -2          ; r, the address passed first
        LOCALVALUE -1           ; n
        LOCALVALUE -1
        MULTIPLY
        SIMPLEASSIGN            ; one step of 8 processors
        ENDPROC 2               ; the parameters leave the elemental stacks
main:   PUSHPATTERN             ; the empty set
        CONSTANT 0              ; processors 0 .. 7, N = 0 .. 7
        CONSTANT 7
        PATTERN none
        LOCALVAR 3              ; square(A[N], N)
        PUSHNAME @
        ADD
        PUSHNAME @
        PROCCALL 0, square
        OLDPATTERN
        GOTO after
none:   POPPATTERN
after:  ENDPROG
