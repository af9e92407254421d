package eu.korv.tavro;

/** The native methods of CertificateInformation; each answers the status of the C export it forwards to. */
public final class CertificateInformation {
  private CertificateInformation() {}

  public static native int nInitialize(long[] handle);
  public static native int nDispose(long[] handle);
  public static native int nGetIssuerCommonName(long certificateInformation, byte[] buffer, int[] size);
  public static native int nGetIssuerOrganization(long certificateInformation, byte[] buffer, int[] size);
  public static native int nGetIssuerCountry(long certificateInformation, byte[] buffer, int[] size);
  public static native int nGetIssuerOrganizationalUnit(long certificateInformation, byte[] buffer, int[] size);
  public static native int nGetIssuerDistinguishedName(long certificateInformation, byte[] buffer, int[] size);
  public static native int nGetSubjectCommonName(long certificateInformation, byte[] buffer, int[] size);
  public static native int nGetSubjectOrganization(long certificateInformation, byte[] buffer, int[] size);
  public static native int nGetSubjectCountry(long certificateInformation, byte[] buffer, int[] size);
  public static native int nGetSubjectOrganizationalUnit(long certificateInformation, byte[] buffer, int[] size);
  public static native int nGetSubjectDistinguishedName(long certificateInformation, byte[] buffer, int[] size);
  public static native int nGetNotBefore(long certificateInformation, long date);
  public static native int nGetNotAfter(long certificateInformation, long date);
  public static native int nGetSerialNumber(long certificateInformation, byte[] buffer, int[] size);
  public static native int nGetSerialNumberString(long certificateInformation, byte[] buffer, int[] size);
  public static native int nGetData(long certificateInformation, byte[] buffer, int[] size);
  public static native int nGetSignatureAlgorithm(long certificateInformation, byte[] buffer, int[] size);
  public static native int nGetVersion(long certificateInformation, int[] version);
  public static native int nGetPublicKey(long certificateInformation, byte[] buffer, int[] size);
  public static native int nGetKeyUsage(long certificateInformation, long usages);
  public static native int nGetPolicies(long certificateInformation, long policies);
  public static native int nGetCertificateExtensionList(long certificateInformation, long extensions);
}
