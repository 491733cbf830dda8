; wide: a region of all 32 processors doing arithmetic on private
; variables for n turns of a loop.
;
; Each processor keeps i, x and y in a block of its own; the loop runs
; while i < n, tested by every processor and narrowed with COPYTOPS (all
; processors agree, so the set stays or empties). Writes the control
; processor's count of turns, n.
        PROGRAM 1, 1, 40, main  ; global n (3)
main:   LOCALVAR 3              ; read n
        READINT
        PUSHPATTERN             ; processors 0..31
        CONSTANT 0
        CONSTANT 31
        PATTERN fin
        NEWBLOCK 3              ; private i (B+3), x (B+4), y (B+5)
        LOCALVAR 3
        CONSTANT 0
        SIMPLEASSIGN
        LOCALVAR 4
        PUSHNAME @
        SIMPLEASSIGN
        LOCALVAR 5
        CONSTANT 7
        SIMPLEASSIGN
        PUSHPATTERN             ; all 32, for the end
loop:   PUSHPATTERN             ; while i < n
        LOCALVALUE 3
        GLOBALVALUE 3
        LESS 1
        COPYTOPS
        GOIFZERO done
        POPPATTERN
        LOCALVAR 4              ; x := x + 3 * i
        LOCALVALUE 4
        CONSTANT 3
        LOCALVALUE 3
        MULTIPLY
        ADD
        SIMPLEASSIGN
        LOCALVAR 5              ; y := y xor x
        LOCALVALUE 5
        LOCALVALUE 4
        XOR 1
        SIMPLEASSIGN
        LOCALVAR 3              ; i := i + 1
        LOCALVALUE 3
        CONSTANT 1
        ADD
        SIMPLEASSIGN
        GOTO loop
done:   POPPATTERN              ; the set of the loop again
        POPPATTERN              ; all 32
        ENDBLOCK
        OLDPATTERN
fin:    LOCALVALUE 3
        WRITEINT
        ENDPROG
