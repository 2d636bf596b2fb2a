# uint32_t tarvek_bytes_popped(const void *function, const uint32_t *args, uint32_t count)
# See stack_probe.h. cdecl itself; esi and edi are preserved for our caller.
    .text
    .globl _tarvek_bytes_popped
_tarvek_bytes_popped:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    movl %esp, %edi             # the stack before the argument slots
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:  movl 8(%ebp), %eax
    call *%eax
    movl %esp, %eax             # after the call: edi - 4*count + popped
    subl %edi, %eax
    movl 16(%ebp), %ecx
    leal (%eax,%ecx,4), %eax
    movl %edi, %esp
    popl %edi
    popl %esi
    popl %ebp
    ret

# uint32_t tarvek_call_at_stack_offset(const void *function, const uint32_t *args, uint32_t count,
#                                      uint32_t offset)
# See stack_probe.h. Pushes the count slots as above onto a stack placed so
# that at the call instruction esp % 16 == offset % 16; returns the callee's
# eax. cdecl itself; ebx, esi and edi are preserved for our caller.
    .globl _tarvek_call_at_stack_offset
_tarvek_call_at_stack_offset:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    leal 0(,%ecx,4), %ebx       # bytes of argument slots
    movl %esp, %edx             # where the slots end: 64 bytes below us,
    subl %ebx, %edx             # rounded down to 16, plus the offset
    subl $64, %edx
    andl $-16, %edx
    movl 20(%ebp), %eax
    andl $15, %eax
    addl %eax, %edx
    leal (%edx,%ebx), %esp      # pushing the slots ends there
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:  call *8(%ebp)
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
