; sum32: the sum of A[0..31] = 1, 2, ..., 32 on 32 processors.
; Source of files/sum32.eje (build/pram-asm -o files/sum32.eje sum32.pasm).
        PROGRAM 33, 2, 10, main ; A[0..31] in words 3..34, h in word 35
main:   ACTIVE                  ; h := 16, not counted
        LOCALVAR 35
        CONSTANT 16
        SIMPLEASSIGN
        ACTIVE
        PUSHPATTERN             ; the empty set, for OLDPATTERN
        CONSTANT 0              ; processors 0 .. 31, N = 0 .. 31
        CONSTANT 31
        PATTERN end
        LOCALVAR 3              ; A[N] := N + 1, one step of 32 processors
        PUSHNAME @
        ADD
        PUSHNAME @
        CONSTANT 1
        ADD
        SIMPLEASSIGN
round:  PUSHPATTERN             ; keep the 32
        PUSHNAME @              ; only the processors with N < h stay
        LOCALVALUE 35
        LESS 1
        COPYTOPS
        GOIFZERO last           ; h = 0: nobody is left
        LOCALVAR 3              ; &A[N]
        PUSHNAME @
        ADD
        LOCALVAR 3              ; A[N]
        PUSHNAME @
        ADD
        SIMPLEVALUE
        LOCALVAR 3              ; A[N + h]
        PUSHNAME @
        LOCALVALUE 35
        ADD
        ADD
        SIMPLEVALUE
        ADD
        SIMPLEASSIGN            ; A[N] := A[N] + A[N + h], the round's one step
        POPPATTERN              ; back to the 32
        ACTIVE                  ; h := h div 2, written by all 32, not counted
        LOCALVAR 35
        LOCALVALUE 35
        CONSTANT 2
        DIVIDE
        SIMPLEASSIGN
        ACTIVE
        GOTO round
last:   POPPATTERN              ; back to the 32, then to the empty set
        OLDPATTERN
end:    LOCALVALUE 3            ; A[0]
        WRITEINT
        ENDPROG
