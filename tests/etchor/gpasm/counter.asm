; A small program for any PIC17C7xx, assembled for each of them with
;   gpasm -p 17c7xx -D TOP=<last word - 15> -D CONFIG_WORD=<word> counter.asm
; It places words at the reset vector, the interrupt vectors, in the middle and at the top
; of program memory, so programming it runs up to the device's last word.
        __CONFIG CONFIG_WORD

counter equ     0x20

        org     0x0000
        goto    start
        org     0x0008                  ; INT pin
        retfie
        org     0x0010                  ; timer 0
        retfie
        org     0x0018                  ; T0CKI pin
        retfie
        org     0x0020                  ; peripherals
        retfie

start   clrf    counter, F
again   incf    counter, F
        btfss   counter, 7
        goto    again
        call    table
        goto    start

        org     0x0800
table   retlw   0x5A
        retlw   0xA5

        org     TOP
        dw      0x0000, 0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x0F0F, 0xF0F0, 0x7FFE
        dw      0x0001, 0x8000, 0x00FF, 0xFF00, 0x3C3C, 0xC3C3, 0x1111, 0xEEEE
        end
