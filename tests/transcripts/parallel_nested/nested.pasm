; nested: a NESTEDPATTERN region with two ranges, 1..3 and 10..11.
; Source of files/nested.eje (build/pram-asm -o files/nested.eje nested.pasm).
        PROGRAM 14, 2, 10, main ; A[v] in word 3 + v (v = 0..11), size[0..1] in words 15..16
main:   PUSHPATTERN             ; the empty set
        CONSTANT 0              ; processors 0 and 1, N = 0 and 1
        CONSTANT 1
        PATTERN none
        LOCALVAR 15             ; size[N] := 3 - N, one step of 2 processors
        PUSHNAME @
        ADD
        CONSTANT 3
        PUSHNAME @
        SUBTRACT
        SIMPLEASSIGN
        PUSHNAME @              ; lower := 9N + 1
        CONSTANT 9
        MULTIPLY
        CONSTANT 1
        ADD
        PUSHNAME @              ; upper := 8N + 3
        CONSTANT 8
        MULTIPLY
        CONSTANT 3
        ADD
        PUSHPATTERN             ; the two processors
        NESTEDPATTERN empty     ; processors 0..4, N = 1, 2, 3, 10, 11
        LOCALVAR 3              ; A[N] := N * N, one step of 5 processors
        PUSHNAME @
        ADD
        PUSHNAME @
        PUSHNAME @
        MULTIPLY
        SIMPLEASSIGN
        OLDPATTERN              ; back to the two processors
        GOTO inner
empty:  POPPATTERN
inner:  OLDPATTERN              ; back to the empty set
        GOTO after
none:   POPPATTERN
after:  ENDPROG
