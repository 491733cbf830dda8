; count: a sequential counting loop on the control processor.
; Reads n, then adds 0 + 1 + ... + (n - 1) into s with a while loop of
; variables, arithmetic, DO and GOTO; writes s.
        PROGRAM 3, 1, 0, main   ; globals n (3), i (4), s (5)
main:   LOCALVAR 3              ; read n
        READINT
        LOCALVAR 4              ; i := 0
        CONSTANT 0
        SIMPLEASSIGN
        LOCALVAR 5              ; s := 0
        CONSTANT 0
        SIMPLEASSIGN
loop:   LOCALVALUE 4            ; while i < n
        LOCALVALUE 3
        LESS 1
        DO done
        LOCALVAR 5              ; s := s + i
        LOCALVALUE 5
        LOCALVALUE 4
        ADD
        SIMPLEASSIGN
        LOCALVAR 4              ; i := i + 1
        LOCALVALUE 4
        CONSTANT 1
        ADD
        SIMPLEASSIGN
        GOTO loop
done:   LOCALVALUE 5
        WRITEINT
        ENDPROG
