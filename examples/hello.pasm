; hello: the smallest complete program.
;
; What it computes: writes the line "Hello, world! 6 * 7 = 42".
;
; How: the text is pushed on the control processor's stack four characters
; to a word (CONSTANT 'Hell' holds H in its lowest byte), and WRITESTR 6, 22
; writes the 22 characters of those 6 words and pops them. The product is
; computed on the stack and WRITEINT writes it. ENDPROG ends the line and
; the run.
;
; Parallel time and work: no region is opened and nothing is assigned, so
; COMPLEX shows MaxProcessor 1, Seq Time 0 and Par Time 0.
;
; Run:  pram hello, then GO at the prompt.

        PROGRAM 0, 1, 0, main   ; no globals, a control stack of 50 words
main:   CONSTANT 'Hell'
        CONSTANT 'o, w'
        CONSTANT 'orld'
        CONSTANT '! 6 '
        CONSTANT '* 7 '
        CONSTANT '= '
        WRITESTR 6, 22
        CONSTANT 6
        CONSTANT 7
        MULTIPLY
        WRITEINT
        ENDPROG
